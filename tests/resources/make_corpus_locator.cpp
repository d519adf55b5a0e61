// Writes the seed corpus of fuzz_locator into a folder:
//   make_corpus_locator tests/fuzz/corpus/fuzz_locator
// Small modules of the layout the locator reads, bare and inside ELF files,
// and a few of the damaged shapes the tests use.
#include <cstdio>
#include <string>

#include "resources_support.h"

namespace craft = zoetra::test::craft;

namespace {

void Write(const std::string& dir, const std::string& name, const craft::Bytes& b) {
    const std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus_locator DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    craft::Module m;
    m.extraSegments = 1;
    m.resources = {
        {1, 300, craft::Pattern(48, 1)}, {0x4321, 302, craft::Pattern(200, 2)}, {4, 301, craft::Pattern(60, 3)}};
    craft::Layout l;
    const craft::Bytes module = craft::Build(m, &l);
    Write(dir, "module", module);
    craft::Elf e32;
    e32.f64 = false;
    Write(dir, "elf64", craft::WrapElf(module));
    Write(dir, "elf32", craft::WrapElf(module, e32));

    craft::Module big = m;
    big.shift = 9;
    Write(dir, "shift9", craft::Build(big));
    craft::Bytes noNew = module;
    craft::Put32(noNew, 0x3C, 0);
    Write(dir, "no-new-header", noNew);
    craft::Bytes cut = module;
    cut.resize(l.resTab + 6);
    Write(dir, "cut-resource-table", cut);
    return 0;
}
