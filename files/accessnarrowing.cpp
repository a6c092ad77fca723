#include "files/accessnarrowing.h"

namespace corvane {

unsigned groupAndOthersLimit(unsigned owner, unsigned group, unsigned others, bool keptOwner, bool keptGroup)
{
    unsigned limit = keptOwner && keptGroup ? 7 : others;
    if (!keptGroup)
        limit &= group;
    if (!keptOwner)
        limit &= owner;
    return limit;
}

} // namespace corvane
