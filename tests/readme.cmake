# Every command of the README's "Try every program" section, run as the README spells it in a
# fresh directory with the built programs and sample generators on PATH; and the demo's printed
# command, run as printed.
add_test(NAME readme_try_every_program
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/readme_try.sh ${PROJECT_SOURCE_DIR}/README.md
                 ${SUITE_BIN_DIR} ${CMAKE_BINARY_DIR}/tools)
add_test(NAME demo_prints_a_command_that_runs
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/demo_command.sh ${PROJECT_SOURCE_DIR}
                 ${CMAKE_BINARY_DIR})
set_tests_properties(readme_try_every_program demo_prints_a_command_that_runs PROPERTIES TIMEOUT 600)
