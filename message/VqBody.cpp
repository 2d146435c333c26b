/*
 * Holds the body of an entity and, depending on the owner's Content-Type, its structure. A
 * multipart body is split into preamble, body parts and epilogue; a message body holds one nested
 * message. Parse rebuilds this structure from the text, and Assemble rebuilds the text from it
 * only when the body was modified. Copies clone the parts and the nested message and point the
 * clone back at the new body. Parsing stops splitting past kMaxNestingDepth nested bodies.
 */
#include "message/VqBody.h"

#include <new>

#include "message/VqBodyPart.h"
#include "message/VqEntity.h"
#include "message/VqHeaders.h"
#include "message/VqMediaType.h"
#include "message/VqMessage.h"
#include "message/VqSharedEmpty.h"

VqBody::VqBody() {
    SetClass(kCidBody, "VqBody");
}

VqBody::VqBody(const VqString& str, VqMessageComponent* parent) : VqMessageComponent(str, parent) {
    SetClass(kCidBody, "VqBody");
}

VqBody::VqBody(const VqBody& other) : VqMessageComponent(other) {
    CopyFrom(other);
}

VqBody& VqBody::operator=(const VqBody& other) {
    if (this != &other) {
        VqMessageComponent::operator=(other);
        CopyFrom(other);
    }
    return *this;
}

// The nested message is deleted here directly; the parts are left to the parts list.
VqBody::~VqBody() {
    delete message_;
}

// Any current nested message is deleted before copying, so assignment does not leak it. The clone
// is then reparented to this body, so it does not point at the source.
void VqBody::CopyFrom(const VqBody& other) {
    delete message_;
    message_ = nullptr;
    preamble_ = other.preamble_;
    epilogue_ = other.epilogue_;
    parts_.CopyFrom(other.parts_);
    if (other.message_ != nullptr) {
        message_ = static_cast<VqMessage*>(other.message_->Clone());
        message_->SetParent(this);
    }
}

VqBody* VqBody::NewBody(const VqString& str, VqMessageComponent* parent) {
    return new (std::nothrow) VqBody(str, parent);
}

VqMessageComponent* VqBody::Clone() const {
    return new VqBody(*this);
}

namespace {

// The media type of the entity that owns the body, or null when it has no Content-Type.
VqMediaType* ContentTypeOf(const VqMessageComponent* parent) {
    auto* entity = dynamic_cast<const VqEntity*>(parent);
    if (entity == nullptr || !entity->Headers().HasContentType()) return nullptr;
    return &entity->Headers().ContentType();
}

// Counts the bodies from c up to the root, c included. The body of a top message gives 1; a body
// inside one of its parts gives 2.
int NestingDepth(const VqMessageComponent* c) {
    int depth = 0;
    for (; c != nullptr; c = c->Parent())
        if (c->ClassId() == VqMessageComponent::kCidBody) ++depth;
    return depth;
}

}  // namespace

void VqBody::Parse() {
    // Every piece of structure is reset first, so a body without Content-Type, one nested too
    // deep, or one of another type ends up with no parts and no nested message.
    isModified_ = false;
    parts_.DeleteAll();
    delete message_;
    message_ = nullptr;
    preamble_ = VqSharedEmpty();
    epilogue_ = VqSharedEmpty();
    VqMediaType* type = ContentTypeOf(parent_);
    // Past kMaxNestingDepth the text is kept unsplit, which bounds recursion on deeply nested
    // input.
    if (type == nullptr || NestingDepth(this) > kMaxNestingDepth) return;
    if (type->Type() == VqMediaType::kTypeMultipart) {
        SplitMultipart(type->Boundary());
    } else if (type->Type() == VqMediaType::kTypeMessage) {
        message_ = VqMessage::NewMessage(string_, this);
        if (message_ != nullptr) message_->Parse();
    }
}

// RFC 2046 section 5.1.1: a delimiter is "--" boundary at the start of the text or after a line
// break (which belongs to it), optionally "--" for the closing one, then only CR and SPACE up to
// the LF that ends its line (or the end of the text). A multipart without boundary parameter is
// not split: an empty boundary would take every "-- " line for a delimiter.
void VqBody::SplitMultipart(const VqString& boundary) {
    if (boundary.empty()) return;
    VqString delimiter("--");
    delimiter.append(boundary);
    const char* p = string_.data();
    const VqString::size_type len = string_.length();
    const VqString::size_type dlen = delimiter.length();

    // Finds the next delimiter line from pos: where its line break starts, where its line ends
    // (after the LF) and whether it is the closing one.
    struct Found {
        VqString::size_type lineBreak;
        VqString::size_type next;
        bool closing;
    };
    // After each rejected match the search resumes at the next character, so boundary text in the
    // middle of a line, or followed by other characters, is passed over.
    auto findDelimiter = [&](VqString::size_type pos, Found* found) {
        while (pos <= len) {
            const VqString::size_type at = string_.find(delimiter, pos);
            if (at == VqString::npos) return false;
            pos = at + 1;
            // A delimiter counts only at the start of the text or right after an LF.
            if (at != 0 && p[at - 1] != '\n') continue;
            VqString::size_type q = at + dlen;
            // Closing needs both dashes: "--b--" sets closing, while "--b-" does not, and then
            // fails the end-of-line check.
            const bool closing = q + 1 < len && p[q] == '-' && p[q + 1] == '-';
            if (closing) q += 2;
            while (q < len && (p[q] == '\r' || p[q] == ' ')) ++q;
            // Any character other than CR or space before the LF rejects the match, as in "--bx";
            // at the end of the text no LF is needed.
            if (q < len && p[q] != '\n') continue;
            found->lineBreak = at;
            // The line break before the delimiter belongs to it. For "...\r\n--b", lineBreak lands
            // on the CR, so the previous part does not end in CR LF.
            if (at > 0) {
                found->lineBreak = at - 1;
                if (at > 1 && p[at - 2] == '\r') found->lineBreak = at - 2;
            }
            // next points just past the LF, or to len when the delimiter line ends the text.
            found->next = q < len ? q + 1 : len;
            found->closing = closing;
            return true;
        }
        return false;
    };

    Found current{};
    // A multipart without any delimiter gets no parts, and its preamble stays empty.
    if (!findDelimiter(0, &current)) return;
    preamble_.assign(string_, 0, current.lineBreak);
    while (!current.closing) {
        Found following{};
        const bool more = findDelimiter(current.next, &following);
        // When no further delimiter follows, the last part runs to the end of the text and there
        // is no epilogue.
        const VqString::size_type end = more ? following.lineBreak : len;
        // Adjacent delimiters, as in "--b\n--b\n", give a following lineBreak one before
        // current.next. The clamp then makes the part empty instead of giving it a wrapped length.
        const VqString::size_type begin = current.next < end ? current.next : end;
        VqBodyPart* part = VqBodyPart::NewBodyPart(string_.substr(begin, end - begin), this);
        // A part that could not be allocated is dropped.
        if (part != nullptr) {
            part->Parse();
            parts_.Append(part);
        }
        if (!more) return;
        current = following;
    }
    // The epilogue is everything after the closing delimiter's line.
    epilogue_.assign(string_, current.next);
}

void VqBody::Assemble() {
    if (!isModified_) return;
    // A nested message is assembled first, and its text becomes the body's text.
    if (message_ != nullptr) {
        message_->Assemble();
        string_ = message_->AsString();
    } else if (VqMediaType* type = ContentTypeOf(parent_);
               type != nullptr && type->Type() == VqMediaType::kTypeMultipart) {
        // The text is rebuilt with LF line breaks. Each part follows "\n--", the boundary and
        // "\n", and the list ends with "\n--", the boundary and "--\n", then the epilogue. With
        // preamble "P", one part "X" and boundary "b", the result is "P\n--b\nX\n--b--\n".
        const VqString boundary = type->Boundary();
        VqString text(preamble_);
        for (int i = 0; i < NumBodyParts(); ++i) {
            VqBodyPart& part = BodyPartAt(i);
            part.Assemble();
            text.append("\n--");
            text.append(boundary);
            text.append("\n");
            text.append(part.AsString());
        }
        text.append("\n--");
        text.append(boundary);
        text.append("--\n");
        text.append(epilogue_);
        string_ = text;
    }
    // For any other type the text stays as it was, but the flag is still cleared.
    isModified_ = false;
}

// Each change marks the body modified, so the next Assemble rebuilds the text.
void VqBody::AddBodyPart(VqBodyPart* part) {
    parts_.Append(part);
    SetModified();
}

VqBodyPart* VqBody::RemoveBodyPartAt(int i) {
    VqBodyPart* part = parts_.Remove(i);
    SetModified();
    return part;
}

void VqBody::DeleteBodyParts() {
    parts_.DeleteAll();
    SetModified();
}
