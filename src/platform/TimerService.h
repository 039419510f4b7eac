#pragma once
// Placeholder: the periodic timer service lands with the load test.
