# hhbj_add_test(NAME name SOURCES ... LIBS ... [TIMEOUT seconds] [LABELS ...] [WRAPPER command ...])
# Every test runs on the offscreen Qt platform, in its own build folder, with a time-out.
# WRAPPER runs the test program through a command (e.g. one that starts a database first).
function(hhbj_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;WRAPPER" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} hhbj_testsupport GTest::gtest Qt6::Test)
  add_test(NAME ${T_NAME} COMMAND ${T_WRAPPER} $<TARGET_FILE:${T_NAME}>)
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HHBJ_SERVICE_BIN=$<TARGET_FILE:hhbj-service>;HHBJ_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
