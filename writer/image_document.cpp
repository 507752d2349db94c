/*
 * Paints premultiplied pixels onto a one-page cairo document surface and collects the output in a
 * string. renderDocument wraps the pixels as a source surface without copying them, paints them
 * once and finishes the document, while cairo hands over its output piece by piece through
 * appendBytes.
 */
#include "writer/image_document.h"

#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo.h>

#include <memory>

namespace tavrin::writer {

namespace {
struct SurfaceRelease {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextRelease {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;
using Context = std::unique_ptr<cairo_t, ContextRelease>;

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The surface keeps the address of `out` as its stream closure, so the string must stay in place
// until the surface is finished.
Surface documentSurface(DocumentType type, std::string& out, double width, double height) {
  if (type == DocumentType::Pdf)
    return Surface(cairo_pdf_surface_create_for_stream(appendBytes, &out, width, height));
  Surface surface(cairo_ps_surface_create_for_stream(appendBytes, &out, width, height));
  cairo_ps_surface_set_eps(surface.get(), 1);
  return surface;
}
}  // namespace

std::optional<std::string> renderDocument(const PremultipliedPixels& pixels, DocumentType type) {
  int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, pixels.width);
  // cairo answers -1 for a width it cannot handle. Comparing with width * 4 refuses that and also
  // confirms that rows are packed without padding: 3 pixels take 12 bytes.
  if (pixels.width <= 0 || pixels.height <= 0 || stride != pixels.width * 4) return std::nullopt;
  // cairo only reads the pixels of a source surface.
  Surface image(cairo_image_surface_create_for_data(const_cast<unsigned char*>(pixels.bytes.data()),
                                                    CAIRO_FORMAT_ARGB32, pixels.width,
                                                    pixels.height, stride));
  if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;

  std::string out;
  // Declared after `out`, so on an early return the surface, which may still write when destroyed,
  // goes first.
  Surface document = documentSurface(type, out, pixels.width, pixels.height);
  {
    Context context(cairo_create(document.get()));
    cairo_set_source_surface(context.get(), image.get(), 0, 0);
    cairo_paint(context.get());
    if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  }
  // Finishing sends the rest of the document to `out`; until then it may be incomplete, and the
  // status is checked afterwards to catch errors from this step.
  cairo_surface_finish(document.get());
  if (cairo_surface_status(document.get()) != CAIRO_STATUS_SUCCESS || out.empty())
    return std::nullopt;
  return out;
}

}  // namespace tavrin::writer
