#pragma once

namespace corvane {

// What a replacement that cannot keep the old file's owner or group may let its group and others do at most: what
// the old file let everyone do whom the replacement no longer tells apart from others. Those are others, the old
// file's group where the group is not kept, and its owner where the owner is not. Each class is its permissions as
// three bits (read, write, run); 7 where both are kept.
unsigned groupAndOthersLimit(unsigned owner, unsigned group, unsigned others, bool keptOwner, bool keptGroup);

} // namespace corvane
