/*
 * Order matters: LC_ALL from the environment comes first, so it does not undo the later numeric
 * and character-type settings.
 */
#include "foundation/locale_setup.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>

namespace slabkit {

void SetLocaleFromEnvironment() {
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset != nullptr && std::strcmp(codeset, "ANSI_X3.4-1968") == 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace slabkit
