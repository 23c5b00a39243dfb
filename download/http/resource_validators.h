// The validators that tell one version of a resource from another: its ETag (weak
// "W/..." or strong) and its Last-Modified date, as the server sent them. A partial
// file keeps those of the answer it began with, so a resume never joins two versions.
// Pure value type, any thread.
#pragma once

#include <string>

namespace slabkit {

struct TResourceValidators {
    std::string ETag;
    std::string LastModified;

    bool Empty() const { return ETag.empty() && LastModified.empty(); }
    // What an If-Range line may carry: a strong ETag, else the Last-Modified date;
    // empty when there is neither (a weak ETag never goes into If-Range).
    std::string IfRange() const;
    // True when `answer` names another version: an ETag, or a Last-Modified, present
    // in both and different as text (weak or strong alike).
    bool Contradicts(const TResourceValidators& answer) const;
    // These validators completed by whatever `answer` adds.
    TResourceValidators MergedWith(const TResourceValidators& answer) const;

    bool operator==(const TResourceValidators&) const = default;
};

}  // namespace slabkit
