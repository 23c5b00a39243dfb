# cmake -DINPUT=FILE -DOUTPUT=FILE.cpp -DHEADER=dir/name.h -DFUNCTION=Name -P EmbedText.cmake
# Writes a C++ source whose slabkit::FUNCTION() returns the bytes of INPUT exactly
# (a byte table, so no character of the file needs escaping).
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
set(bytes "")
set(line "")
set(position 0)
while(position LESS hex_length)
  string(SUBSTRING "${hex}" ${position} 2 byte)
  string(APPEND line "0x${byte},")
  math(EXPR position "${position} + 2")
  math(EXPR column "${position} % 32")
  if(column EQUAL 0)
    string(APPEND bytes "    ${line}\n")
    set(line "")
  endif()
endwhile()
if(NOT line STREQUAL "")
  string(APPEND bytes "    ${line}\n")
endif()
get_filename_component(input_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.new"
"// Generated at build time from ${input_name}; edit that file instead.
#include \"${HEADER}\"

namespace slabkit {
namespace {
constexpr char kBytes[] = {
${bytes}};
}  // namespace

std::string_view ${FUNCTION}() { return {kBytes, sizeof kBytes}; }

}  // namespace slabkit
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
