// The steps of the graph builder wrapper's MPEG-2 stream path, shared by its source files.
#pragma once

#include "capture_graph.h"
#include "win32_support.h"

#include <strmif.h>

// RenderStream with MEDIATYPE_Stream: source through an optional encoder and multiplexer to the
// sink filter; without a renderer (preview) the sink is the demultiplexer, whose outputs are
// then set up and rendered through the platform builder.
HRESULT RenderMpeg2Stream(ISampleCaptureGraphBuilder &builder, IUnknown *source, IBaseFilter *renderer);
// SetOutputFileName with Mpeg2OutputType, its arguments present: the dump filter writing to
// fileName becomes the sink filter, and its IFileSinkFilter goes out through sink.
HRESULT SetMpeg2OutputFileName(ISampleCaptureGraphBuilder &builder, LPCOLESTR fileName, IFileSinkFilter **sink);

// The two output pins of the MPEG-2 demultiplexer, "MpegVideo" and "MpegAudio", each mapped to
// its stream id.
HRESULT SetupDemuxOutputs(ISampleCaptureGraphBuilder &builder, IBaseFilter *demultiplexer);

// The empty medium of a pin without a private one.
bool IsEmptyMedium(const REGPINMEDIUM &medium);

// Candidate filters come as monikers of an enumeration: a device category (CategoryEnumerator)
// or the filter mapper's filters whose input pin has the medium (a creation error is returned).
// An empty category has no enumerator, which the steps take as no candidates.
HRESULT OpenFiltersByMedium(const REGPINMEDIUM &medium, hv::ComPtr<IEnumMoniker> &candidates);
// The next candidate that binds to a filter; false when there are none left (or no candidates).
bool NextCandidate(IEnumMoniker *candidates, hv::ComPtr<IBaseFilter> &filter);

// Pin and filter searches; every connection is the graph's ConnectDirect without a media type.
bool IsOutputPin(IPin *pin);
// The first input pin of filter that takes a connection from pin: S_OK, S_FALSE when none
// takes it, or the pin enumeration's error.
HRESULT ConnectToFirstInput(IGraphBuilder *graph, IPin *pin, IBaseFilter *filter);
HRESULT LinkFilters(IGraphBuilder *graph, IBaseFilter *upstream, IBaseFilter *downstream);
HRESULT ConnectOutputToFilter(IGraphBuilder *graph, IPin *pin, IBaseFilter *filter);
HRESULT FindMpeg2OutputPin(IBaseFilter *filter, hv::ComPtr<IPin> &pin);
HRESULT FindPinWithMajorType(IBaseFilter *filter, REFGUID majorType, hv::ComPtr<IPin> &pin);
bool PinOffersMajorType(IPin *pin, REFGUID majorType);
HRESULT QueryPinMedium(IPin *pin, REGPINMEDIUM &medium);
HRESULT FindInputPinByMedium(IBaseFilter *filter, const REGPINMEDIUM &medium, hv::ComPtr<IPin> &pin);
HRESULT FindFilterByMedium(IEnumMoniker *candidates, const REGPINMEDIUM &medium, hv::ComPtr<IBaseFilter> &filter);
