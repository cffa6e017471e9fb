#pragma once

// One value the server reads from the radio; each is read at its own pace.
enum class RadioReading { Frequency, Mode, Strength };
