# Whole-run timing of sinocast_f32 against framepack on one stack: bench/stack_sinocast.sh runs
# both side by side with hyperfine and measures their peak resident size.
add_executable(stack_genstack stack_genstack.cpp)
target_link_libraries(stack_genstack PRIVATE tiffbuild)
set_target_properties(stack_genstack PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
