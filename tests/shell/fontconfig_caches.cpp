// The font library keeps its configuration and pattern caches for the whole
// process (the dialog measures text through it); the leak checker of the
// sanitizer build is told they are not leaks.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
