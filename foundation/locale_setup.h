// The programs' locale: taken from the environment at start, with two exceptions that
// keep the program's own behaviour fixed: numbers are always written and read the C
// way, and a plain ASCII locale (C, POSIX) gets a UTF-8 character set, because the
// program spells every PC-side text in UTF-8.
// Call once at the very start of main, before any thread starts.
#pragma once

namespace slabkit {

void SetLocaleFromEnvironment();

}  // namespace slabkit
