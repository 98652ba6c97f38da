# Tests of the frame range list, frameunpack and gridtiff.
suite_test(unpack_rl_test SOURCES unit/unpack_rl_test.cpp LIBS camera_rl)
