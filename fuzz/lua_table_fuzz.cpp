// The Lua-table reader of Lightroom's .lrtemplate presets, and the preset reader on it.
#include "FuzzSupport.h"
#include "utilities/LRTemplatePresetReader.h"
#include "utilities/LuaTableParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sorvela;
    const QByteArrayView input = fuzz::bytes(data, size);
    LuaTableParser::ParseError error;
    const auto value = LuaTableParser::parse(input, &error);
    fuzz::require(value || (error.offset >= 0 && error.offset <= qint64(size)));
    LRTemplatePresetReader::readBytes(input, QStringLiteral("fuzz.lrtemplate"));
    return 0;
}
