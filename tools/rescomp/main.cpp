// zoetra_rescomp -o MODULE NAME=FILE...
//
// Compiles the program's resource script and writes the resource module.
// Each NAME=FILE names an input that the script refers to (the icon's text
// picture, the sample animation). Exit status 0 on success, 1 with a message
// on standard error otherwise; a module is written only when it is complete.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "rescomp.h"

namespace {

bool ReadFile(const std::string& path, zoetra::rescomp::Bytes* pOut) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    pOut->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteFile(const std::string& path, const zoetra::rescomp::Bytes& bytes) {
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

int Usage() {
    std::fprintf(stderr, "usage: zoetra_rescomp -o MODULE NAME=FILE...\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    std::map<std::string, zoetra::rescomp::Bytes> inputs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            out = argv[++i];
            continue;
        }
        const char* eq = std::strchr(argv[i], '=');
        if (!eq || eq == argv[i]) return Usage();
        const std::string name(argv[i], static_cast<size_t>(eq - argv[i])), path(eq + 1);
        zoetra::rescomp::Bytes bytes;
        if (!ReadFile(path, &bytes)) {
            std::fprintf(stderr, "zoetra_rescomp: %s: cannot read\n", path.c_str());
            return 1;
        }
        inputs[name] = std::move(bytes);
    }
    if (out.empty()) return Usage();

    zoetra::rescomp::Bytes module;
    std::string error;
    if (!zoetra::rescomp::CompileScript(zoetra::resources::ZoetraScript(), inputs, &module, &error)) {
        std::fprintf(stderr, "zoetra_rescomp: %s\n", error.c_str());
        return 1;
    }
    if (!WriteFile(out, module)) {
        std::fprintf(stderr, "zoetra_rescomp: %s: cannot write\n", out.c_str());
        return 1;
    }
    return 0;
}
