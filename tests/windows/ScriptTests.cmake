# The Windows build's own scripts, checked in the Linux build where they run: the Qt archive
# restore and the Wine sandbox's refusals.
find_package(Python3 REQUIRED COMPONENTS Interpreter)  # scripts/install-deps.sh installs it
add_test(NAME windows_qt_archive_restore
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/restore_qt_test.py
                 ${PROJECT_SOURCE_DIR}/packaging/windows/restore-qt.py)
set_tests_properties(windows_qt_archive_restore PROPERTIES TIMEOUT 120)
add_test(NAME wine_sandbox_refusals
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/sandbox-refusals.sh
                 ${PROJECT_SOURCE_DIR}/scripts/wine-sandbox.sh)
set_tests_properties(wine_sandbox_refusals PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
