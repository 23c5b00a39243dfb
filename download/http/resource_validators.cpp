/*
 * Combines a resource's ETag and Last-Modified values: it picks an If-Range value, detects a
 * changed resource and merges a newer answer into the known values.
 */
#include "download/http/resource_validators.h"

namespace slabkit {

std::string TResourceValidators::IfRange() const {
    // A weak ETag, which starts with "W/", is passed over in favour of Last-Modified.
    if (!ETag.empty() && ETag.rfind("W/", 0) != 0) return ETag;
    return LastModified;
}

bool TResourceValidators::Contradicts(const TResourceValidators& answer) const {
    auto differ = [](const std::string& mine, const std::string& theirs) {
        return !mine.empty() && !theirs.empty() && mine != theirs;
    };
    return differ(ETag, answer.ETag) || differ(LastModified, answer.LastModified);
}

TResourceValidators TResourceValidators::MergedWith(const TResourceValidators& answer) const {
    TResourceValidators merged = *this;
    if (!answer.ETag.empty()) merged.ETag = answer.ETag;
    if (!answer.LastModified.empty()) merged.LastModified = answer.LastModified;
    return merged;
}

}  // namespace slabkit
