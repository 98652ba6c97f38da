# Tests of the GIF writer (grey and RGB images) and of phasecast_gif.
suite_test(gif_writer_test SOURCES unit/gif_writer_test.cpp)
suite_test(gif_rgb_test SOURCES unit/gif_rgb_test.cpp)

# Independent decoders (Pillow, giflib's gif2rgb) read back what the writer stored.
add_executable(gif_tool peers/gif_tool.cpp)
target_link_libraries(gif_tool PRIVATE imageio)
suite_peer_test(gif_decoders peers/gif_decoders.py $<TARGET_FILE:gif_tool>)

suite_e2e_test(gif_phasecast_test SOURCES e2e/gif_phasecast_test.cpp DELIVERABLES phasecast_gif)
suite_peer_test(gif_phasecast_model peers/gif_phasecast.py)
suite_peer_test(gif_rgb_model peers/gif_rgb_model.py $<TARGET_FILE:gif_tool>)
