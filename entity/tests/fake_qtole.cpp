// A stand-in for the Office hand-over library: it writes each call to the file named by
// PELLUX_FAKE_QTOLE_LOG and returns PELLUX_FAKE_QTOLE_RESULT (default 1).
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int MyOffice2(int kind, const char** names,
                                                                int count, int a, int b) {
    if (const char* path = std::getenv("PELLUX_FAKE_QTOLE_LOG")) {
        if (FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "kind=%d count=%d a=%d b=%d\n", kind, count, a, b);
            for (int i = 0; i < count; ++i)
                std::fprintf(f, "%s\n", names[i]);
            std::fclose(f);
        }
    }
    const char* result = std::getenv("PELLUX_FAKE_QTOLE_RESULT");
    return result ? std::atoi(result) : 1;
}
