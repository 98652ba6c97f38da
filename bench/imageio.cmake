# Reader benchmark: ReadImageFile_Raw against libtiff on the same files (libtiff only here).
find_package(TIFF REQUIRED)
suite_bench(imageio_read_bench SOURCES imageio_read_bench.cpp LIBS TIFF::TIFF)
