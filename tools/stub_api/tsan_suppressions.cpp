// Built into ThreadSanitizer builds only. Debian's cpp-httplib is a prebuilt, uninstrumented
// library: TSan cannot see the synchronisation inside it and reports its own workers' string
// copies as races. Its frames alone are silenced; the stand-in's code stays fully checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libcpp-httplib.so\n"
           "race:libcpp-httplib.so\n";
}
