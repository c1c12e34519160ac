# cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=name -P EmbedText.cmake
# Writes a source file that defines the input's bytes as one zero-terminated
# char array named SYMBOL.
file(READ ${INPUT} content HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
file(WRITE ${OUTPUT}.tmp "// Made by the build from ${INPUT}; do not edit.\nextern const char ${SYMBOL}[];\nconst char ${SYMBOL}[] = { ${bytes} 0 };\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
