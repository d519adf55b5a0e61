// With only the sans face installed, every name still gets a font: the serif
// and monospaced requests fall back through fontconfig's generic families.
#include "text/text.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

using namespace zoetra::text;

namespace {

// A font configuration that knows one font file (set before fontconfig starts).
struct OnlySans {
    std::string dir;
    OnlySans() {
        char tmpl[] = "/tmp/zoetra-fonts-XXXXXX";
        if (!mkdtemp(tmpl)) return;
        dir = tmpl;
        if (symlink("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", (dir + "/OnlySans.ttf").c_str()) != 0) return;
        const std::string conf = dir + "/fonts.conf";
        if (FILE* f = std::fopen(conf.c_str(), "w")) {
            std::fprintf(f, "<?xml version=\"1.0\"?>\n<fontconfig><dir>%s</dir><cachedir>%s</cachedir></fontconfig>\n",
                         dir.c_str(), dir.c_str());
            std::fclose(f);
        }
        setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    }
    ~OnlySans() {
        if (dir.empty()) return;
        unlink((dir + "/OnlySans.ttf").c_str());
        unlink((dir + "/fonts.conf").c_str());
        std::system(("rm -rf '" + dir + "'").c_str());  // and fontconfig's cache files
    }
} onlySans;

}  // namespace

TEST(TextFallback, EveryNameGetsTheFaceThatExists) {
    for (const char* name : {"14.Tms Rmn", "12.Helv", "10.Courier", "10.Unknown Face", "12.Helv Bold"}) {
        SCOPED_TRACE(name);
        const Font* f = FontFromNameSize(name);
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(FontFamily(f), "DejaVu Sans");
        EXPECT_GT(TextWidth(f, "Animation"), 0);
        EXPECT_GT(Metrics(f).avgCharWidth, 0);
    }
    EXPECT_NE(FontFromNameSize("14.Tms Rmn"), FontFromNameSize("12.Helv"));  // sizes still differ
}
