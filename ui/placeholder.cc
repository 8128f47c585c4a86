// The Qt front end arrives here.
