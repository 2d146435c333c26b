// VqEntity: the abstract base of a message and of a body part: a header block and a body, both
// owned, both with this entity as parent. Parse splits the text at the blank line (or at the
// first line that is no header line) and parses both halves. It hands the halves over with
// FromString, which marks this entity (and its ancestors) modified: an Assemble after a Parse
// rebuilds the text from its header block and body, joined by one LF. Same threading rules as
// VqMessageComponent.
#pragma once

#include "message/VqMessageComponent.h"

class VqBody;
class VqHeaders;

class VqEntity : public VqMessageComponent {
public:
    VqEntity();
    VqEntity(const VqString& str, VqMessageComponent* parent);
    VqEntity(const VqEntity& other);
    VqEntity& operator=(const VqEntity& other);
    ~VqEntity() override;

    void Parse() override;
    void Assemble() override;

    VqHeaders& Headers() const { return *headers_; }
    VqBody& Body() const { return *body_; }

private:
    VqHeaders* headers_;
    VqBody* body_;
};
