/*
 * Binds the summary form's components to its fields by name; the global pointer stays null until
 * the code opening the form sets it.
 */
#include "ResumoZodiziVov.h"

TfResumoZodiziVov* fResumoZodiziVov = nullptr;

bool TfResumoZodiziVov::SetFieldAddress(const std::string& name, vcl::TComponent* c) {
    // Built once, on the first call; member pointers let one table serve every instance.
    static const vcl::TFieldTable<TfResumoZodiziVov> fields = [] {
        vcl::TFieldTable<TfResumoZodiziVov> t;
        t.Add("PageControl1", &TfResumoZodiziVov::PageControl1);
        t.Add("TabSheet1", &TfResumoZodiziVov::TabSheet1);
        t.Add("Image1", &TfResumoZodiziVov::Image1);
        t.Add("TabSheet2", &TfResumoZodiziVov::TabSheet2);
        t.Add("Image2", &TfResumoZodiziVov::Image2);
        return t;
    }();
    return fields.Set(*this, name, c);
}
