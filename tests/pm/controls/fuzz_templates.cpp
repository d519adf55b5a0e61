// libFuzzer target for the readers of menu, accelerator, dialog and icon
// templates. The first byte picks the reader and how the rest is used: as a
// template of its own, or as a pattern laid over one of the program's
// templates (so that mutations start from well-formed input without a
// corpus).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pm/controls/pm_controls_templates.h"
#include "templates/templates.h"

namespace tpl = zoetra::test::templates;

using namespace zoetra::pm;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const unsigned kind = data[0] & 3;
    const bool overlay = data[0] & 4;
    std::vector<std::uint8_t> in;
    if (overlay) {
        static const tpl::Bytes seeds[4] = {tpl::MainMenu(), tpl::MainAccel(), tpl::AboutDialog(), tpl::Icon({64, 32})};
        in = seeds[kind];
        for (std::size_t i = 1; i < size; ++i) in[(i - 1) % in.size()] ^= data[i];
        if (data[0] & 8) in.resize(in.size() - (size % in.size()));  // and shortened
    } else {
        in.assign(data + 1, data + size);
    }
    const void* p = in.empty() ? static_cast<const void*>(&kind) : in.data();
    switch (kind) {
    case 0: {
        MenuTemplate m;
        ParseMenuTemplate(p, in.size(), &m);
        break;
    }
    case 1: {
        AccelTable t;
        ParseAccelTable(p, in.size(), &t);
        break;
    }
    case 2: {
        DialogTemplate d;
        if (ParseDialogTemplate(p, in.size(), &d)) {
            for (const DialogItemTemplate& it : d.items) BuildPresParamBlock(it.presParams);
        }
        break;
    }
    default: {
        IconImage img;
        ParseIconResource(p, in.size(), &img);
        break;
    }
    }
    return 0;
}
