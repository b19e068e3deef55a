# add_app_test(<name> SOURCES <files...> [DEPENDS <libs...>] [GUI] [LABELS <labels...>] [TIMEOUT <s>])
#
# Builds one Qt Test executable, registers it with CTest and runs it offscreen with its
# own settings store and home folder, emptied before every run, so no test sees another's,
# an earlier run's or the user's settings, and in a network namespace of its own.

# Slower builds (sanitizers) scale every test's time limit.
set(APP_TEST_TIMEOUT_SCALE 1 CACHE STRING "Factor applied to every test's time limit")

function(add_app_test name)
  cmake_parse_arguments(ARG "GUI" "TIMEOUT" "SOURCES;DEPENDS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt5::Test Qt5::Core ${ARG_DEPENDS})
  # Slack.h: the one slack every wait of a test takes.
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support")
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE Qt5::Widgets)
  endif()
  set(home "${CMAKE_BINARY_DIR}/test-home/${name}")
  # Each test runs in a network namespace of its own with only loopback up, however CTest
  # was started: the main window searches for readers by broadcast on every interface.
  add_test(NAME ${name}
    COMMAND sh -c "rm -rf \"$0\" && mkdir -p \"$0\" && exec \"$@\"" "${home}"
            ${PROJECT_SOURCE_DIR}/cmake/isolated.sh $<TARGET_FILE:${name}>)
  set(timeout 120)
  if(ARG_TIMEOUT)
    set(timeout ${ARG_TIMEOUT})
  endif()
  math(EXPR timeout "${timeout} * ${APP_TEST_TIMEOUT_SCALE}")
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HOME=${home};XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;XDG_CACHE_HOME=${home}/cache;TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}/tests"
    TIMEOUT ${timeout}
    LABELS "${ARG_LABELS}")
endfunction()
