// A plug-in library for the tests: upper-cases the data buffer and answers 2.
#include <cctype>
#include <cstdint>
#include <cstring>

extern "C" {

#if defined(_WIN32)
__declspec(dllexport)
#else
__attribute__((visibility("default")))
#endif
int Shout(intptr_t, intptr_t, char* data, char* parameters, int, int)
{
    for (char* p = data; *p; ++p)
        *p = char(std::toupper(static_cast<unsigned char>(*p)));
    std::strcpy(parameters, "shouted");
    return 2;
}
}
