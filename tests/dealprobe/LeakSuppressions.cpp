// libdds keeps its per-thread search tables for the life of the process; when it is loaded
// through the program's library factory the leak checker finds them unreferenced at exit.
// They are libdds's own, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdds.so\n";
}
