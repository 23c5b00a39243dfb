// Qt WebEngine's Chromium frees some of its objects with a sized delete whose size
// differs from the one they were allocated with, inside libQt6WebEngineCore, whenever a
// page is destroyed. AddressSanitizer reports that as new-delete-type-mismatch, and no
// suppression file can name a library for that report, so the browser tests (the only
// program here that loads WebEngine) turn that one check off. Every other check, leaks
// included, stays on; without AddressSanitizer the function is never called.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
