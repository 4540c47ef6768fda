#include <cstdio>

// The model converter. Conversion arrives with its own work; until then it
// reports that it cannot convert, on one JSON line, with a failure code.
int main(int argc, char *argv[])
{
    (void)argc;
    (void)argv;
    std::puts("{\"success\":false,\"code\":\"converter_unavailable\",\"message\":\"模型转换器尚未提供\"}");
    return 2;
}
