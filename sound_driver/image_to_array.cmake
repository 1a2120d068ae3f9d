# The assembled driver as a C++ array: cmake -DIMAGE=bin -DOUTPUT=cpp -P this.
file(READ ${IMAGE} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n  " bytes "${bytes}")
file(WRITE ${OUTPUT} "// Made by the build from sound_driver/song_driver.s.\n#include \"sound_driver/song_driver_image.h\"\n\nconst uint8_t kSongDriver[${size}] = {\n  ${bytes}\n};\nconst size_t kSongDriverSize = ${size};\n")
