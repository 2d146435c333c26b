#include "message/VqParameterList.h"

#include "message/VqTokenString.h"
#include "message/VqTokenizer.h"

void VqParameterList::CopyFrom(const VqParameterList& other)
{
    list_.DeleteAll();
    for (int i = 0; i < other.Count(); ++i)
        Append(static_cast<VqParameter*>(other.At(i).Clone()));
}

void VqParameterList::Append(VqParameter* parameter)
{
    if (parameter == nullptr)
        return;
    if (list_.Append(parameter))
        parameter->SetParent(owner_);
    else
        delete parameter;
}

VqParameter* VqParameterList::Remove(int i)
{
    VqParameter* parameter = list_.Remove(i);
    parameter->SetParent(nullptr);
    return parameter;
}

VqParameter* VqParameterList::Find(const char* attribute) const
{
    for (int i = 0; i < Count(); ++i)
        if (CompareNoCase(At(i).Attribute(), attribute) == 0)
            return &At(i);
    return nullptr;
}

void VqParameterList::ParseFrom(const VqString& text, VqTokenizer& tkzr)
{
    auto live = [&tkzr] { return tkzr.Type() != VqTokenizer::kNull && tkzr.Type() != VqTokenizer::kError; };
    for (;;) {
        while (live() && !tkzr.IsSpecial(';'))
            ++tkzr;
        if (!live())
            return;
        ++tkzr;
        while (live() && tkzr.Type() != VqTokenizer::kToken)
            ++tkzr;
        if (!live())
            return;
        VqTokenString piece(text);
        piece.SetFirst(tkzr);
        while (live() && !tkzr.IsSpecial('='))
            ++tkzr;
        if (!live())
            return;
        ++tkzr;
        while (live() && tkzr.Type() != VqTokenizer::kToken && tkzr.Type() != VqTokenizer::kQuotedString)
            ++tkzr;
        if (!live())
            return;
        ++tkzr;
        piece.ExtendTo(tkzr);
        VqParameter* parameter = VqParameter::NewParameter(piece.Tokens(), owner_);
        if (parameter == nullptr)
            continue;
        parameter->Parse();
        Append(parameter);
    }
}

void VqParameterList::AssembleInto(VqString& text, bool folding)
{
    for (int i = 0; i < Count(); ++i) {
        VqParameter& parameter = At(i);
        parameter.Assemble();
        text.append(folding ? ";\n  " : "; ");
        text.append(parameter.AsString());
    }
}
