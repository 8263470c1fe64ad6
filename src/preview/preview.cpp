/*
 * Reads, identifies, converts, colours and draws a design, and turns any failure into a reason for
 * the caller. Each public entry runs its work inside Guarded, which catches exceptions. File
 * entries read their bytes through BuildFromFile; byte entries check the size limit themselves;
 * both paths end in BuildPreview. BuildPreview does the shared steps, then hands the stitch file
 * to a Draw callback that makes the menu picture or thumbnail or keeps a copy for LoadedDesign.
 * The callbacks capture the caller's outputs by reference and run within the same call.
 */
#include "preview/preview.h"

#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/file.h"
#include "preview/dispatch.h"
#include "preview/loadeddesign.h"
#include "render/outline.h"

namespace fenwix {

// Only sizes and scales come from the settings; every other field keeps its PreviewParams default.
PreviewParams PreviewParams::From(const PreviewSettings& settings) {
  PreviewParams params;
  params.image_width = settings.image_width;
  params.image_height = settings.image_height;
  params.scale_x = settings.ScaleX();
  params.scale_y = settings.ScaleY();
  return params;
}

namespace {

// What drawing needs of a converted design.
struct DrawInput {
  std::span<const std::uint8_t> stitch_file;
  // A reference to BuildPreview's local colour state, so a callback must copy whatever it keeps.
  const ColorState& colors;
};
// Draws into the caller's picture; sets the flag when it cannot.
using Draw = std::function<void(const DrawInput&, DesignInfo&, ErrorFlag&)>;

// The smallest file of a format that can hold a design: its header and a record.
std::uint64_t MinimumSize(FormatCode code) {
  // Header size plus one record per format family; formats not listed need only one byte.
  switch (code) {
    case FormatCode::kDst:
    case FormatCode::kDsb:
    case FormatCode::kDsz: return 512 + kRecordSize;
    case FormatCode::kExy:
    case FormatCode::kUxy:
    case FormatCode::kFxy: return 256 + kRecordSize;
    case FormatCode::kT01:
    case FormatCode::kT03:
    case FormatCode::kT04:
    case FormatCode::kT05: return 12 + kRecordSize;
    case FormatCode::kHus:
    case FormatCode::kVip: return 42;
    default: return 1;
  }
}

// The converter's notes come first, in this order, and the size decides only when none applies. A
// 100-byte DST with clean notes is under 512 plus a record, so it is kTooShort; a longer one with
// the same notes is kWrongFormat.
FailureReason ConversionFailure(const ConversionNote& note, std::uint64_t size, FormatCode code) {
  if (!note.damage.empty()) return FailureReason::kDamaged;
  if (note.too_many_records) return FailureReason::kTooManyStitches;
  if (note.out_of_range) return FailureReason::kOutOfRange;
  if (size < MinimumSize(code)) return FailureReason::kTooShort;
  return FailureReason::kWrongFormat;
}

// Identifies, converts, colours and draws one design held in memory.
// `companions` is the design's path when colour files beside it apply.
void BuildPreview(std::span<const std::uint8_t> bytes, const std::filesystem::path& name,
                  const std::filesystem::path& companions, const PreviewParams& params, const Draw& draw,
                  PreviewResult& result) {
  PreviewOutput& output = result.output;
  output.format = IdentifyDesign(bytes, name);
  const DesignFormat* format = FindDesignFormat(output.format);
  // Covers both a format nothing identifies and a known format the table marks as not previewable.
  if (format == nullptr || !format->Previewable()) {
    result.reason = FailureReason::kUnknownExtension;
    return;
  }
  // Checked after identification, so an empty file with a known extension reads as too short
  // rather than unknown.
  if (bytes.empty()) {
    result.reason = FailureReason::kTooShort;
    return;
  }
  ErrorFlag error = 0;
  // The work files live only in this call and stitches points into them, which is why drawing
  // happens here and Keep copies the bytes.
  ConversionWork work;
  const WorkFile* stitches = ConvertDesign(bytes, output.format, work, error);
  if (error != 0 || stitches == nullptr) {
    result.reason = ConversionFailure(work.buffer.note, bytes.size(), output.format);
    // The damage text is copied into the result because the note goes away with work.
    if (!work.buffer.note.damage.empty()) result.failure = std::string(work.buffer.note.damage);
    return;
  }

  ColorState colors = ColorState::StartingWith(DefaultColorTable());
  colors.background = params.background;
  colors.default_background = params.default_background;
  colors.use_color_files = params.use_color_files;
  // Only IoError from the colour files becomes kColorFile here; other exceptions pass up to
  // Guarded.
  try {
    AssignThreadColors(bytes, companions, output.format, colors, work.codes, error);
  } catch (const IoError& e) {
    result.reason = FailureReason::kColorFile;
    result.failure = e.what();
    return;
  }
  output.color_source = colors.source;
  output.background = colors.background;

  draw(DrawInput{stitches->bytes(), colors}, output.info, error);
  // Slots count from 1, so slot 1 takes names[0]. Names are filled in even when drawing set the
  // flag.
  for (ThreadBlock& block : output.info.Blocks) block.name = colors.names[static_cast<std::size_t>(block.slot - 1)];
  if (error != 0) {
    // A drawing failure with width or height past kMaxCoordinate is out of range; any other is
    // wrong format.
    result.reason = output.info.Width() > kMaxCoordinate || output.info.Height() > kMaxCoordinate
                        ? FailureReason::kOutOfRange
                        : FailureReason::kWrongFormat;
    return;
  }
  // The only place success is set; each early return leaves ok false with the reason chosen before
  // it.
  result.ok = true;
}

// Runs a preview, turning every exception into a failure: inside Explorer
// nothing may escape.
PreviewResult Guarded(const std::function<void(PreviewResult&)>& run) {
  PreviewResult result;
  try {
    run(result);
  } catch (const std::bad_alloc&) {
    result.reason = FailureReason::kInternal;
    result.failure = "out of memory";
  } catch (const std::exception& e) {
    result.reason = FailureReason::kInternal;
    result.failure = e.what();
  }
  // Success clears any reason set along the way.
  if (result.ok) result.reason = FailureReason::kNone;
  return result;
}

// Reads a design file and builds its preview, with its colour files.
void BuildFromFile(const std::filesystem::path& design, const PreviewParams& params, const Draw& draw,
                   PreviewResult& result) {
  std::vector<std::uint8_t> bytes;
  try {
    // The read stops at kMaxDesignBytes. Each outcome other than kRead maps to its own reason, and
    // a read error's text goes into failure.
    switch (ReadRegularFile(design, kMaxDesignBytes, bytes)) {
      case ReadFileOutcome::kRead: break;
      case ReadFileOutcome::kMissing: result.reason = FailureReason::kNoSuchFile; return;
      case ReadFileOutcome::kNotRegular: result.reason = FailureReason::kUnreadable; return;
      case ReadFileOutcome::kTooLarge: result.reason = FailureReason::kTooLarge; return;
    }
  } catch (const IoError& e) {
    result.reason = FailureReason::kUnreadable;
    result.failure = e.what();
    return;
  }
  // The path serves both for the extension and as the place to look for colour files.
  BuildPreview(bytes, design, design, params, draw, result);
}

// The caller's scratch, or a fresh one for this preview alone.
class ScratchOf {
 public:
  // With no scratch given, the pointer targets own_, so a fresh scratch is made and discarded on
  // every draw.
  explicit ScratchOf(CanvasScratch* given) : scratch_(given != nullptr ? given : &own_) {}
  CanvasScratch& operator*() const { return *scratch_; }

 private:
  CanvasScratch own_;
  CanvasScratch* scratch_;
};

Draw MenuPicture(const PreviewParams& params, Surface& bitmap, CanvasScratch* scratch) {
  // params and bitmap are captured by reference, so the returned Draw must be called while both
  // are alive.
  return [&params, &bitmap, scratch](const DrawInput& in, DesignInfo& info, ErrorFlag& error) {
    const RenderRequest request{params.image_width, params.image_height, params.framed, params.scale_x,
                                params.scale_y};
    const ScratchOf canvas(scratch);
    RenderDesign(in.stitch_file, in.colors.colors, in.colors.background, request, bitmap, info, error, *canvas);
  };
}

Draw Thumbnail(int size, RgbaImage& out, CanvasScratch* scratch, ThumbnailEdge edge = ThumbnailEdge::kOutlined) {
  return [size, &out, scratch, edge](const DrawInput& in, DesignInfo& info, ErrorFlag& error) {
    const ScratchOf canvas(scratch);
    RenderThumbnail(in.stitch_file, in.colors.colors, size, out, info, error, *canvas);
    // The outline is added only to a successful thumbnail, and only when asked for. The byte
    // entries always take the default, outlined.
    if (error == 0 && edge == ThumbnailEdge::kOutlined) AddLightOutline(out);
  };
}

// Keeps the converted design for later drawing, with its figures and
// thread sequence, refusing what the thumbnail refuses.
Draw Keep(std::shared_ptr<const StitchDesign>& kept) {
  return [&kept](const DrawInput& in, DesignInfo& info, ErrorFlag& error) {
    auto design = std::make_shared<StitchDesign>();
    // Copies the stitch bytes, since they live in work files that BuildPreview drops on return.
    design->stitch_file.assign(in.stitch_file.begin(), in.stitch_file.end());
    design->colors = in.colors.colors;
    design->names = in.colors.names;
    ReadThreadSequence(*design, info, error);
    // kept is assigned only when the sequence was read, so a failed read leaves the earlier
    // pointer as it was.
    if (error == 0) kept = std::move(design);
  };
}

}  // namespace

LoadedDesign LoadedDesign::FromFile(const std::filesystem::path& design) {
  LoadedDesign loaded;
  const PreviewParams params;
  loaded.result_ = Guarded(
      [&](PreviewResult& result) { BuildFromFile(design, params, Keep(loaded.design_), result); });
  // Forget drops any design or blocks a failed build left, so a failure keeps nothing to draw.
  if (!loaded.result_.ok) loaded.Forget();
  return loaded;
}

LoadedDesign LoadedDesign::FromBytes(std::span<const std::uint8_t> bytes, const std::filesystem::path& name) {
  return FromMemory(bytes, name, {});
}

LoadedDesign LoadedDesign::FromFileBytes(std::span<const std::uint8_t> bytes, const std::filesystem::path& design) {
  return FromMemory(bytes, design, design);
}

LoadedDesign LoadedDesign::FromMemory(std::span<const std::uint8_t> bytes, const std::filesystem::path& name,
                                      const std::filesystem::path& companions) {
  LoadedDesign loaded;
  loaded.result_ = Guarded([&](PreviewResult& result) {
    // Bytes handed over skip the limit that reading a file applies, so it is checked here.
    if (bytes.size() > kMaxDesignBytes) {
      result.reason = FailureReason::kTooLarge;
      return;
    }
    BuildPreview(bytes, name, companions, PreviewParams{}, Keep(loaded.design_), result);
  });
  if (!loaded.result_.ok) loaded.Forget();
  return loaded;
}

PreviewResult PreviewDesign(const std::filesystem::path& design, const PreviewParams& params, Surface& bitmap,
                            CanvasScratch* scratch) {
  return Guarded(
      [&](PreviewResult& result) { BuildFromFile(design, params, MenuPicture(params, bitmap, scratch), result); });
}

PreviewResult PreviewDesignBytes(std::span<const std::uint8_t> bytes, const std::filesystem::path& name,
                                 const PreviewParams& params, Surface& bitmap, CanvasScratch* scratch) {
  return Guarded([&](PreviewResult& result) {
    if (bytes.size() > kMaxDesignBytes) {
      result.reason = FailureReason::kTooLarge;
      return;
    }
    BuildPreview(bytes, name, {}, params, MenuPicture(params, bitmap, scratch), result);
  });
}

PreviewResult PreviewThumbnail(const std::filesystem::path& design, int size, RgbaImage& out,
                               CanvasScratch* scratch, ThumbnailEdge edge) {
  const PreviewParams params;
  return Guarded(
      [&](PreviewResult& result) { BuildFromFile(design, params, Thumbnail(size, out, scratch, edge), result); });
}

PreviewResult PreviewThumbnailBytes(std::span<const std::uint8_t> bytes, const std::filesystem::path& name, int size,
                                    RgbaImage& out, CanvasScratch* scratch) {
  return Guarded([&](PreviewResult& result) {
    if (bytes.size() > kMaxDesignBytes) {
      result.reason = FailureReason::kTooLarge;
      return;
    }
    BuildPreview(bytes, name, {}, PreviewParams{}, Thumbnail(size, out, scratch), result);
  });
}

PreviewResult PreviewThumbnailFileBytes(std::span<const std::uint8_t> bytes, const std::filesystem::path& design,
                                        int size, RgbaImage& out, CanvasScratch* scratch) {
  return Guarded([&](PreviewResult& result) {
    if (bytes.size() > kMaxDesignBytes) {
      result.reason = FailureReason::kTooLarge;
      return;
    }
    BuildPreview(bytes, design, design, PreviewParams{}, Thumbnail(size, out, scratch), result);
  });
}

std::string FailureMessage(const PreviewResult& result) {
  if (result.ok) return {};
  std::string text(FailureReasonText(result.reason));
  // Gives, for example, "damaged data: " followed by the converter's own text.
  if (!result.failure.empty()) text += ": " + result.failure;
  return text;
}

void RefuseBlankThumbnail(PreviewResult& result, RgbaImage& image) {
  if (!result.ok) return;
  // Looks at every fourth byte from index 3, the alpha of each pixel, and any nonzero alpha keeps
  // the thumbnail. An empty image has no alpha bytes and is refused too.
  for (std::size_t at = 3; at < image.pixels.size(); at += RgbaImage::kBytesPerPixel) {
    if (image.pixels[at] != 0) return;
  }
  image = RgbaImage{};
  result.ok = false;
  result.reason = FailureReason::kNothingSewn;
}

}  // namespace fenwix
