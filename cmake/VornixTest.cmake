# vx_add_test(<name> SOURCES <files...> LIBS <libs...>)
# Every test runs headless and knows where the shared fixtures are (VX_SHARED_DIR); a test
# that needs them skips with a message when that folder is missing.
function(vx_add_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Test)
    target_compile_definitions(${name} PRIVATE
        VX_SHARED_DIR="${VX_SHARED_DIR}"
        VX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        VX_BINARY_DIR="${CMAKE_BINARY_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    set(environment QT_QPA_PLATFORM=offscreen QTEST_FUNCTION_TIMEOUT=120000 ${VX_TEST_SANITIZER_ENV})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${environment}"
        TIMEOUT 900)
endfunction()
