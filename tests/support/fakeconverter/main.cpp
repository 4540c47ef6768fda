// Stands in for the converter in tests of the launcher's run: it reads a
// command from its passed input descriptor and behaves accordingly.
//   write N   writes N bytes to the output descriptor, then sleeps
//   dump N    writes N bytes to the output descriptor and exits at once with 0
//   flood     prints on standard output without end
//   sleep     sleeps until killed
//   log N     prints N bytes on standard output, then exits with 4
//   exit N    prints one error line and exits with N
//   crash     ends by SIGSEGV, as a crash in the library would
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char *argv[])
{
    int input = -1, output = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--input-handle") == 0)
            input = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--output-handle") == 0)
            output = std::atoi(argv[i + 1]);
    }
    char command[256] = {};
    const ssize_t n = input >= 0 ? ::read(input, command, sizeof command - 1) : -1;
    if (n <= 0)
        return 2;
    char word[32] = {};
    long long amount = 0;
    std::sscanf(command, "%31s %lld", word, &amount);
    const std::string verb = word;
    if (verb == "write" || verb == "dump") {
        std::vector<char> block(1 << 20, 'x');
        while (amount > 0) {
            const size_t chunk = size_t(amount < (1 << 20) ? amount : (1 << 20));
            if (::write(output, block.data(), chunk) != ssize_t(chunk))
                return 10;
            amount -= chunk;
        }
        if (verb == "dump")
            return 0;
        for (;;)
            ::pause();
    }
    if (verb == "flood") {
        const std::string text(4096, '{');
        for (;;) {
            if (::write(1, text.data(), text.size()) <= 0)
                return 9;
        }
    }
    if (verb == "sleep") {
        for (;;)
            ::pause();
    }
    if (verb == "log") {
        // A deep pipe lets the whole log land before the launcher reads any
        // of it, as happens on a loaded machine.
        ::fcntl(1, F_SETPIPE_SZ, 1 << 20);
        std::string text(size_t(amount), 'L');
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t w = ::write(1, text.data() + done, text.size() - done);
            if (w <= 0)
                return 9;
            done += size_t(w);
        }
        return 4;
    }
    if (verb == "crash") {
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
        return 1;
    }
    if (verb == "exit") {
        std::fprintf(stderr, "{\"status\":\"error\",\"code\":\"scripted\",\"message\":\"Scripted\\nexit\"}\n");
        return int(amount);
    }
    return 2;
}
