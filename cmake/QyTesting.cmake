# qy_add_gtest(NAME <target> SOURCES <files...> LIBS <libs...> [DUMP_FILE] [SERIAL] [EACH_CASE]
#              [TIMEOUT <seconds>])
#   Builds a GoogleTest executable and registers it with CTest as one test: a process per
#   suite rather than per case keeps the sanitizer builds' start-up cost small, and
#   GoogleTest's own output still names every case.
#   DUMP_FILE: the tests load firmware and so rewrite the fixed image dump file; the program
#   then starts in a private dump folder of its own (qytest/private_dump_folder.h), so that
#   it runs beside any other test, here or in another build.
#   SERIAL: the tests must not run beside any other test (timing, ports).
#   EACH_CASE: every case is a CTest test of its own, so that CTest runs long cases side by
#   side; TIMEOUT then applies to each case.
function(qy_add_gtest)
  cmake_parse_arguments(QT "DUMP_FILE;SERIAL;EACH_CASE" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${QT_NAME} ${QT_SOURCES})
  if(QT_DUMP_FILE)
    set(main qy_private_dump_main)
  else()
    set(main GTest::gtest_main)
  endif()
  target_link_libraries(${QT_NAME} PRIVATE ${QT_LIBS} ${main} GTest::gtest GTest::gmock Threads::Threads)
  set(props "")
  if(QT_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  if(NOT QT_TIMEOUT)
    set(QT_TIMEOUT 300)
  endif()
  list(APPEND props TIMEOUT ${QT_TIMEOUT})
  if(QT_EACH_CASE)
    gtest_discover_tests(${QT_NAME} TEST_PREFIX "${QT_NAME}." EXTRA_ARGS --gtest_brief=1 NO_PRETTY_VALUES
                         DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
  else()
    add_test(NAME ${QT_NAME} COMMAND ${QT_NAME} --gtest_brief=1)
    set_tests_properties(${QT_NAME} PROPERTIES ${props})
  endif()
endfunction()
