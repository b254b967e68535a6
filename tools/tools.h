// The two "工具" pages: value converters and frame-byte calculators. They never touch the port.
#pragma once

class QWidget;

namespace tools {

// Builds the converters (TabSheet8) on `page`; every control gets its objectName.
void BuildConverterPage(QWidget *page);

// Builds the frame-byte calculators and their diagrams (TabSheet11) on `page`.
void BuildCalculatorPage(QWidget *page);

} // namespace tools
