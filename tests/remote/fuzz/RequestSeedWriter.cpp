// Writes the request fuzzer's seeds: one file per typical request.
#include <fstream>
#include <string>

int main (int argc, char** argv)
{
    if (argc < 2)
        return 2;
    // The key in these queries is the percent-encoded form of the one the fuzz target gives its
    // server, so seeds reach the keyed paths too.
    const char* const requests[] = {
        "GET /api/state HTTP/1.1\r\nHost: x\r\n\r\n",
        "GET /api/state?key=k%2By HTTP/1.1\r\n\r\n",
        "GET /api/song HTTP/1.1\r\n\r\n",
        "GET /api/families HTTP/1.1\r\n\r\n",
        "GET /api/setlist?key=k%2By HTTP/1.1\r\n\r\n",
        "GET /api/search?q=love+you&scope=current&key=k%2By HTTP/1.1\r\n\r\n",
        "GET /api/family?family=2&volume=64&enabled=0&key=k%2By HTTP/1.1\r\n\r\n",
        "POST /api/control?cmd=playnow:0:1&key=k%2By HTTP/1.1\r\n\r\n",
        "POST /api/control?cmd=seek:12.5&key=k%2By HTTP/1.1\r\n\r\n",
        "POST /api/control?cmd=record:/tmp/x:10:0.5&key=k%2By HTTP/1.1\r\n\r\n",
        "GET / HTTP/1.1\r\n\r\n",
    };
    // Each request is written twice, since the fuzz target reads the loopback flag from the lowest
    // bit of the first byte. Eleven requests give request-0 to request-21, the odd numbers being
    // loopback.
    int n = 0;
    for (const char* r : requests)
        for (const char peer : { '\x00', '\x01' })
            std::ofstream (std::string (argv[1]) + "/request-" + std::to_string (n++), std::ios::binary) << peer << r;
    return 0;
}
