# The fixture trees come from the test support code, which the fuzz build does not otherwise build.
add_library(dln7w_fuzz_sysfs_fixture STATIC
  ${PROJECT_SOURCE_DIR}/tests/support/Pty.cpp ${PROJECT_SOURCE_DIR}/tests/discovery/SysfsFixture.cpp)
target_include_directories(dln7w_fuzz_sysfs_fixture PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(dln7w_fuzz_sysfs_fixture PUBLIC dln7w_discovery util)

dln7w_fuzzer(fuzz_port_names SOURCES PortNamesFuzz.cpp LIBS dln7w_discovery)
dln7w_fuzzer(fuzz_sysfs_record SOURCES SysfsRecordFuzz.cpp LIBS dln7w_fuzz_sysfs_fixture)
