/*
 * Matches the type name exactly, case included, to choose which reader to construct.
 */
#include "guide/creaderfactory.h"

#include "guide/crtreader.h"
#include "guide/cxmltvreader.h"

iEpgReader* cReaderFactory::createReader(std::string type) {
    if (type == "uk_rt") return new cRadioTimesReader();
    if (type == "xmltv") return new cXmltvReader();
    return nullptr;
}
