# Tests of the image input library and framepack.
