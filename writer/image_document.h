#pragma once
#include <optional>
#include <string>

#include "writer/picture.h"

namespace tavrin::writer {

enum class DocumentType { Pdf, Eps };

// A one-page PDF or EPS document that holds the picture at its own size, one pixel to the
// point, with the page as large as the picture. None when it cannot be rendered.
std::optional<std::string> renderDocument(const PremultipliedPixels& pixels, DocumentType type);

}  // namespace tavrin::writer
