// App library entry: start-up sequence and the application frame.
