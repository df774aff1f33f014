# The suites only Windows has, in both Windows builds (see CMakeLists.txt here).
zbl_windows_test(windows_platform_tests windows_platform_test.cpp windows_process_test.cpp window_frame_test.cpp
  window_frame_extents_test.cpp ${ZBL_ROOT}/tests/platform/instance_lock_test.cpp ${ZBL_ROOT}/tests/platform/window_fix_test.cpp)
# The dump reader's file access, which lives in the platform layer.
zbl_windows_test(windows_dump_reader_tests windows_dump_reader_test.cpp)
