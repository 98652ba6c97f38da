# Tests of the GIF writer (grey and RGB images) and of phasecast_gif.
suite_test(gif_writer_test SOURCES unit/gif_writer_test.cpp)
suite_test(gif_rgb_test SOURCES unit/gif_rgb_test.cpp)
