// Writes the hostile guides the tests read, for the benchmark.
//   quarnel-genhostile                 (lists them: index, packing, name)
//   quarnel-genhostile INDEX PATH      (writes one, its programmes from an hour on)
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "hostileguides.h"

int main(int argc, char* argv[]) {
    const std::vector<tHostileGuide>& guides = hostileGuides();
    if (argc == 1) {
        for (size_t i = 0; i < guides.size(); ++i)
            printf("%zu\t%s\t%s\n", i, guides[i].packing[0] ? guides[i].packing : "-",
                   guides[i].name);
        return 0;
    }
    const size_t index = static_cast<size_t>(atol(argv[1]));
    if (argc != 3 || index >= guides.size()) return 2;
    return writeHostileGuide(guides[index], argv[2], time(nullptr)) ? 0 : 1;
}
