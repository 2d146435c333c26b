#include "message/VqEntity.h"

#include <cstring>

#include "message/VqBody.h"
#include "message/VqHeaders.h"
#include "message/VqSharedEmpty.h"

VqEntity::VqEntity()
    : headers_(new VqHeaders(VqSharedEmpty(), this)), body_(new VqBody(VqSharedEmpty(), this)) {
    SetClass(kCidEntity, "VqEntity");
}

VqEntity::VqEntity(const VqString& str, VqMessageComponent* parent)
    : VqMessageComponent(str, parent),
      headers_(new VqHeaders(VqSharedEmpty(), this)),
      body_(new VqBody(VqSharedEmpty(), this)) {
    SetClass(kCidEntity, "VqEntity");
}

VqEntity::VqEntity(const VqEntity& other)
    : VqMessageComponent(other),
      headers_(new VqHeaders(*other.headers_)),
      body_(new VqBody(*other.body_)) {
    headers_->SetParent(this);
    body_->SetParent(this);
}

VqEntity& VqEntity::operator=(const VqEntity& other) {
    if (this != &other) {
        VqMessageComponent::operator=(other);
        *headers_ = *other.headers_;
        *body_ = *other.body_;
    }
    return *this;
}

VqEntity::~VqEntity() {
    delete headers_;
    delete body_;
}

namespace {

bool BreakAt(const char* p, VqString::size_type len, VqString::size_type pos) {
    return (pos < len && p[pos] == '\n') || (pos + 1 < len && p[pos] == '\r' && p[pos + 1] == '\n');
}

}  // namespace

// The header block ends at the first empty line, or before the first line that is neither a
// field line (one with a ':') nor a continuation line (one starting with SPACE or TAB); such a
// line becomes the first line of the body. A text without a final line break is all header.
void VqEntity::Parse() {
    isModified_ = false;
    const char* p = string_.data();
    const VqString::size_type len = string_.length();
    VqString::size_type headerEnd = len;
    if (len == 0 || BreakAt(p, len, 0)) {
        headerEnd = 0;
    } else {
        VqString::size_type lineStart = 0;
        for (;;) {
            const VqString::size_type lf = string_.find('\n', lineStart);
            if (lf == VqString::npos) break;
            const bool fieldLine = p[lineStart] == ' ' || p[lineStart] == '\t' ||
                                   std::memchr(p + lineStart, ':', lf - lineStart) != nullptr;
            if (!fieldLine) {
                headerEnd = lineStart;
                break;
            }
            if (BreakAt(p, len, lf + 1)) {
                headerEnd = lf + 1;
                break;
            }
            lineStart = lf + 1;
        }
    }
    VqString::size_type bodyStart = headerEnd;
    if (bodyStart < len && p[bodyStart] == '\n')
        bodyStart += 1;
    else if (BreakAt(p, len, bodyStart))
        bodyStart += 2;
    headers_->FromString(string_.substr(0, headerEnd));
    body_->FromString(string_.substr(bodyStart));
    headers_->Parse();
    body_->Parse();
}

void VqEntity::Assemble() {
    if (!isModified_) return;
    body_->Assemble();
    headers_->Assemble();
    VqString text(headers_->AsString());
    text.append("\n");
    text.append(body_->AsString());
    string_ = text;
    isModified_ = false;
}
