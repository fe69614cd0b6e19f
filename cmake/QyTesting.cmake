# qy_add_gtest(NAME <target> SOURCES <files...> LIBS <libs...> [DUMP_FILE] [SERIAL])
#   Builds a GoogleTest executable and registers it with CTest as one test: a process per
#   suite rather than per case keeps the sanitizer builds' start-up cost small, and
#   GoogleTest's own output still names every case.
#   DUMP_FILE: the tests load firmware and so rewrite the fixed image dump file;
#   they share a resource lock so that no two of them race on it.
#   SERIAL: the tests must not run beside any other test (timing, ports).
function(qy_add_gtest)
  cmake_parse_arguments(QT "DUMP_FILE;SERIAL" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${QT_NAME} ${QT_SOURCES})
  target_link_libraries(${QT_NAME} PRIVATE ${QT_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  set(props "")
  if(QT_DUMP_FILE)
    list(APPEND props RESOURCE_LOCK qy_dump_file)
  endif()
  if(QT_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  if(NOT QT_TIMEOUT)
    set(QT_TIMEOUT 300)
  endif()
  list(APPEND props TIMEOUT ${QT_TIMEOUT})
  add_test(NAME ${QT_NAME} COMMAND ${QT_NAME} --gtest_brief=1)
  set_tests_properties(${QT_NAME} PROPERTIES ${props})
endfunction()
